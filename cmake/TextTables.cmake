# Generates the caption, message and tooltip tables from their data files.
function (pelora_generate_text_tables folder output)
    set (tables "${folder}/captions.tsv" "${folder}/messages.tsv" "${folder}/tooltips.tsv")
    add_custom_command (OUTPUT "${output}"
        COMMAND PeloraEmbed texts "${output}" ${tables}
        DEPENDS PeloraEmbed ${tables}
        COMMENT "Generating text tables"
        VERBATIM)
endfunction()
