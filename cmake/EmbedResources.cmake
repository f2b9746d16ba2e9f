# Compiles every file below a folder into the library as a named resource.
function (pelora_embed_resources folder output
)

    file (GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*"
)

    list (FILTER files EXCLUDE REGEX "/README[^/]*$"
)

    add_custom_command (OUTPUT "${output}"
        COMMAND PeloraEmbed resources "${output}" ${files}
        DEPENDS PeloraEmbed ${files}
        COMMENT "Embedding resources"
        VERBATIM
)

endfunction()
