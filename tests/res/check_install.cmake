# Installs the desktop component of the build tree BUILD into a fresh prefix OUT and checks what
# a desktop needs: the menu entry claiming the movie types, the icons, and a MIME package that
# update-mime-database (when present) turns into a *.swf glob.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --component desktop --prefix ${OUT}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f applications/spoolmar.desktop mime/packages/spoolmar.xml
          icons/hicolor/16x16/apps/spoolmar.png icons/hicolor/32x32/apps/spoolmar.png
          icons/hicolor/32x32/mimetypes/application-vnd.adobe.flash.movie.png
          icons/hicolor/16x16/mimetypes/application-x-shockwave-flash.png)
    if(NOT EXISTS ${OUT}/share/${f})
        message(FATAL_ERROR "not installed: share/${f}")
    endif()
endforeach()
file(STRINGS ${OUT}/share/applications/spoolmar.desktop entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=spoolmar %f" "Icon=spoolmar"
             "MimeType=application/x-shockwave-flash;application/vnd.adobe.flash.movie;")
    list(FIND entry "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "spoolmar.desktop lacks the line: ${line}")
    endif()
endforeach()
find_program(UPDATE_MIME update-mime-database)
if(UPDATE_MIME)
    execute_process(COMMAND ${UPDATE_MIME} ${OUT}/share/mime RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR err MATCHES "[Ee]rror|[Ww]arning")
        message(FATAL_ERROR "update-mime-database refused the package: ${err}")
    endif()
    file(STRINGS ${OUT}/share/mime/globs globs)
    list(FIND globs "application/vnd.adobe.flash.movie:*.swf" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "no *.swf glob after update-mime-database: ${globs}")
    endif()
    file(STRINGS ${OUT}/share/mime/aliases aliases)
    list(FIND aliases "application/x-shockwave-flash application/vnd.adobe.flash.movie" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "application/x-shockwave-flash is not an alias: ${aliases}")
    endif()
endif()
