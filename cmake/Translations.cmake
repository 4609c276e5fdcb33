# The translation files of the listener's texts. src/app builds them into the program; the target
# update_translations brings them up to date with the sources (scripts/translations.sh), and the
# test TranslationsComplete fails while they are not.
set(QUORVI_TS_FILES
  ${PROJECT_SOURCE_DIR}/resources/translations/quorvi_en.ts
  ${PROJECT_SOURCE_DIR}/resources/translations/quorvi_ru.ts)

add_custom_target(update_translations
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/translations.sh update $<TARGET_FILE:Qt6::lupdate>
  COMMENT "Updating resources/translations from the sources"
  VERBATIM)
