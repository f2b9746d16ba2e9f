list (APPEND PELORA_SOURCES
    export/excel/VMSExcel3rdPartyDocWriter.cpp
    export/excel/VMSExcelBOMDocWriter.cpp
    export/excel/VMSExcelDocWriter.cpp
)
# The template workbooks: each folder's files are packed into "<folder name>.xlsx" at
# build time and embedded under "<folder name>_xlsx".
list (APPEND PELORA_WORKBOOK_TEMPLATES
    export/excel/templates/BOM_Excel
    export/excel/templates/ThirdParty_Excel
)
