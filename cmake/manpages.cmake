# The page of the command-string language, mci-strings(7), is made when the
# build runs, from the tables that libmdm's interpreter uses: the template
# doc/mci-strings.7.in holds the prose, doc/mci_strings_page.cpp writes the
# tables into it.
if(TARGET mdm_core)
  add_executable(mci_strings_page ${PROJECT_SOURCE_DIR}/doc/mci_strings_page.cpp)
  target_link_libraries(mci_strings_page PRIVATE mdm_core mdm_linked_drivers)
  set_target_properties(mci_strings_page PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                    ${CMAKE_BINARY_DIR}/doc)
  set(mmpm_mci_strings_page ${CMAKE_BINARY_DIR}/doc/mci-strings.7)
  add_custom_command(
    OUTPUT ${mmpm_mci_strings_page}
    COMMAND mci_strings_page ${PROJECT_SOURCE_DIR}/doc/mci-strings.7.in ${mmpm_mci_strings_page}
    DEPENDS mci_strings_page ${PROJECT_SOURCE_DIR}/doc/mci-strings.7.in
    COMMENT "Writing mci-strings.7 from the interpreter's tables"
    VERBATIM)
  add_custom_target(mci_strings_man_page ALL DEPENDS ${mmpm_mci_strings_page})
  install(FILES ${mmpm_mci_strings_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man7
          COMPONENT runtime)
endif()
