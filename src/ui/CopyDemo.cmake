# Copies the demo catalogue "games.ini" and its "input" folder from SOURCE into
# DEST. Whatever is missing in SOURCE is skipped; unchanged files are not copied again.
if(EXISTS "${SOURCE}/games.ini")
  file(COPY "${SOURCE}/games.ini" DESTINATION "${DEST}")
endif()
if(IS_DIRECTORY "${SOURCE}/input")
  file(COPY "${SOURCE}/input" DESTINATION "${DEST}")
endif()
