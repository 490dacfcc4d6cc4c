# Fails when code outside the door of shell/shared_folder opens, makes, renames, links or removes a
# file or folder by itself: every file operation in a folder others can write goes through the
# door. The few files named below work only on files no one else writes, each for the reason given.
cmake_policy(SET CMP0007 NEW)
set(door "shell/shared_folder.cpp;shell/dos_attribute_word.cpp")
set(exceptions
  "shell/work_folder.cpp|the run's private work folders under the program folder"
  "shell/secret_box.cpp|the key file in the user's own configuration folder"
  "shell/cpu_count.cpp|the kernel's /proc and /sys"
  "ocr/exchange_folder.cpp|the worker's standard input and log, opened in the child after fork"
  "gui/Ambrel.cpp|the window's runtime folder of the user's own"
  "lookup/title_index.cpp|SQLite opens the index by its name (SQLITE_OPEN_NOFOLLOW) once the door has checked it")

set(allowed ${door})
foreach(entry IN LISTS exceptions)
  string(REGEX REPLACE "\\|.*" "" file "${entry}")
  list(APPEND allowed "${file}")
endforeach()

# A call of the C library's file functions (not a member's: "x.open(", "x->open(", nor "open()"),
# the C++ streams on files, and std::filesystem's copies, renames, removals and folder making.
set(call "(open|openat|openat2|fopen|freopen|fdopendir|creat|rename|renameat|renameat2|unlink|unlinkat|remove|link|linkat|symlink|symlinkat|mkdir|mkdirat|rmdir|truncate|mkstemp|mkostemp|mkdtemp|mkfifo|sqlite3_open|sqlite3_open_v2)")
set(patterns
  "(^|[^A-Za-z0-9_.>:])${call}[ \t]*\\([^)]"
  "(^|[^A-Za-z0-9_])(std)?::${call}[ \t]*\\("
  "std::(i|o)?fstream"
  "(filesystem|fs)::(copy|copy_file|copy_symlink|rename|remove|remove_all|create_directory|create_directories|create_symlink|create_hard_link|resize_file|permissions)[ \t]*\\(")

file(GLOB_RECURSE sources RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
set(offenders "")
set(checked 0)
foreach(f IN LISTS sources)
  list(FIND allowed "${f}" at)
  if(NOT at EQUAL -1)
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${SRC}/${f}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # What a comment says is no call.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    foreach(pattern IN LISTS patterns)
      if(code MATCHES "${pattern}")
        string(STRIP "${code}" shown)
        string(REPLACE ";" "," shown "${shown}")
        list(APPEND offenders "src/${f}:${number}: ${shown}")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "file operations around the door of shell/shared_folder (use its functions):\n${text}")
endif()
if(checked LESS 100)
  message(FATAL_ERROR "only ${checked} files checked: is SRC (${SRC}) the source folder?")
endif()
message(STATUS "${checked} files go through the door")
