# Installs the build into a scratch prefix and checks that both programs, the
# tool that creates the delivered database and the two .desktop files (naming
# the installed programs and icons) are there.
set(prefix "${BUILD_DIR}/install-check")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
endif()

set(folder "${prefix}/${PROGRAM_FOLDER}")
set(missing "")
foreach(f "${folder}/Velmor" "${folder}/Sondrel" "${folder}/velmor-createdb" "${folder}/velmor-xlsread"
          "${folder}/DBFile" "${folder}/Inifile" "${folder}/Walpaper" "${folder}/DBExcel"
          "${prefix}/share/applications/velmor.desktop" "${prefix}/share/applications/sondrel.desktop"
          "${prefix}/share/icons/hicolor/128x128/apps/velmor.png"
          "${prefix}/share/icons/hicolor/64x64/apps/sondrel.png")
  if(NOT EXISTS "${f}")
    list(APPEND missing "${f}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()

foreach(program Velmor Sondrel)
  string(TOLOWER "${program}" lower)
  file(READ "${prefix}/share/applications/${lower}.desktop" desktop)
  if(NOT desktop MATCHES "Exec=\"${folder}/${program}\"")
    message(FATAL_ERROR "${lower}.desktop does not start ${folder}/${program}:\n${desktop}")
  endif()
  if(NOT desktop MATCHES "Icon=${prefix}/share/icons/hicolor/[0-9x]+/apps/${lower}.png")
    message(FATAL_ERROR "${lower}.desktop does not name the installed icon:\n${desktop}")
  endif()
endforeach()

# Menus show an entry once per main category it names; the validator's
# warnings and errors are faults of the entry. Checked where it is installed
# (desktop-file-utils).
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  foreach(program velmor sondrel)
    execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${prefix}/share/applications/${program}.desktop"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
      message(FATAL_ERROR "${program}.desktop does not validate (${rc}):\n${out}\n${err}")
    endif()
  endforeach()
endif()

# The installed tool runs and creates the delivered database in the
# installed program folder, as a school would after installing.
execute_process(COMMAND "${folder}/velmor-createdb" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS "${folder}/DBFile/DBVelmor2010.mdb")
  message(FATAL_ERROR "the installed velmor-createdb did not create the database (${rc}):\n${out}\n${err}")
endif()
file(REMOVE_RECURSE "${prefix}")
message(STATUS "install rules: ok")
