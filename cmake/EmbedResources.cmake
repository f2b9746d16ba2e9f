# Compiles every file below a folder into the library as a named resource, together
# with the template workbooks: each folder listed in PELORA_WORKBOOK_TEMPLATES
# (relative to the source root) is packed at build time into "<folder name>.xlsx",
# a zip archive of its files under their relative paths, and embedded under that name.
function (pelora_embed_resources folder output
)

    file (GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*"
)

    list (FILTER files EXCLUDE REGEX "/README[^/]*$"
)

    set (workbooks
)

    foreach (template IN LISTS PELORA_WORKBOOK_TEMPLATES
)

        set (templateFolder "${CMAKE_SOURCE_DIR}/${template}"
)

        get_filename_component (name "${template}" NAME
)

        file (GLOB_RECURSE parts CONFIGURE_DEPENDS RELATIVE "${templateFolder}" "${templateFolder}/*"
)

        list (FILTER parts EXCLUDE REGEX "(^|/)README[^/]*$"
)

        list (SORT parts
)

        set (partPaths
)

        foreach (part IN LISTS parts
)

            list (APPEND partPaths "${templateFolder}/${part}"
)

        endforeach()

        set (workbook "${CMAKE_BINARY_DIR}/generated/workbooks/${name}.xlsx"
)

        add_custom_command (OUTPUT "${workbook}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/generated/workbooks"
            COMMAND "${CMAKE_COMMAND}" -E rm -f "${workbook}"
            COMMAND "${CMAKE_COMMAND}" -E tar cf "${workbook}" --format=zip "--mtime=2020-01-01 00:00:00 UTC" -- ${parts}
            WORKING_DIRECTORY "${templateFolder}"
            DEPENDS ${partPaths}
            COMMENT "Packing the template workbook ${name}.xlsx"
            VERBATIM
)

        list (APPEND workbooks "${workbook}"
)

    endforeach()

    add_custom_command (OUTPUT "${output}"
        COMMAND PeloraEmbed resources "${output}" ${files} ${workbooks}
        DEPENDS PeloraEmbed ${files} ${workbooks}
        COMMENT "Embedding resources"
        VERBATIM
)

endfunction()
