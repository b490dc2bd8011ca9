# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the Windows zip from an installed tree, so that the same sources always give the same
# bytes, whoever builds them and wherever: the files lie at the top of the zip (the player
# unpacks it into the game's directory), sorted by name, the programs 0755 and the rest 0644,
# each dated the release's day, with no owner, group or other extra fields.
# Usage: cmake -DSTAGE=dir -DZIP=file -DDATE=YYYY-MM-DD -P zip.cmake
file(GLOB names RELATIVE ${STAGE} ${STAGE}/*)
list(SORT names)
if(NOT names)
  message(FATAL_ERROR "Nothing installed in ${STAGE}")
endif()
foreach(name IN LISTS names)
  if(IS_DIRECTORY ${STAGE}/${name})
    message(FATAL_ERROR "The zip holds files only, not the directory ${name}")
  endif()
  if(name MATCHES "\\.exe$")
    file(CHMOD ${STAGE}/${name} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${STAGE}/${name} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
# A zip keeps local times: everything here is in UTC.
set(ENV{TZ} UTC)
execute_process(COMMAND touch -d "${DATE}T00:00:00Z" ${names} WORKING_DIRECTORY ${STAGE}
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${ZIP})
# -X: no extra fields (owner, group, Unix times); -D: no directory entries.
execute_process(COMMAND zip -X -D -q -9 ${ZIP} ${names} WORKING_DIRECTORY ${STAGE}
                COMMAND_ERROR_IS_FATAL ANY)
