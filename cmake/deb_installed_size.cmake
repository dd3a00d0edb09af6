# SPDX-License-Identifier: MIT
# Run by CPack once it has built the .deb. CPack's Installed-Size counts the
# program twice (once more through the bin/vosk11d link) and 4 KiB for each
# directory. This puts in the size as dpkg counts it (each file in whole KiB,
# 1 KiB for each link and directory) and builds the package again from the
# same files with dpkg-deb, which takes its dates from SOURCE_DATE_EPOCH too.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(root ${deb}.contents)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND dpkg-deb -R ${deb} ${root} COMMAND_ERROR_IS_FATAL ANY)
  # The modes the install gave, whatever umask the extraction ran under.
  execute_process(COMMAND chmod -R u+rwX,go+rX,go-w ${root}
    COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  set(kib 0)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK ${root}/${entry} OR IS_DIRECTORY ${root}/${entry})
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE ${root}/${entry} bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()

  file(READ ${root}/DEBIAN/control control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n"
    control "${control}")
  file(WRITE ${root}/DEBIAN/control "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${root} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${root})
endforeach()
