# ostrevan_lazy_libraries(TARGET LIBRARY_FILE...)
#
# The program TARGET loads each shared library LIBRARY_FILE at the first call
# into it instead of at its start. A command-line program that seldom shows a
# window or draws text then does not pay, on every run, for mapping and
# relocating SDL, Xlib, fontconfig and FreeType with everything they load in
# turn (dozens of libraries, tens of milliseconds).
#
# Every function the library exports gets an entry point in the program of the
# same name (hidden: only the program's own calls reach it) that jumps through
# a slot; an empty slot leads to the binder (tools/lazy/LazyBinding.cpp),
# which loads the library, looks the function up and puts it in the slot. The
# slots start out zero, so they need no relocation at start-up and take no
# memory until a command calls into their library. The
# library stays on the link line behind --as-needed: it is still recorded as
# needed at start-up if the program uses anything of it the entry points do
# not cover (its data), so nothing can go unresolved.
#
# x86-64 Linux only; elsewhere, or when a library's exports cannot be read,
# the program links as before.
function(ostrevan_lazy_libraries target)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$"
     OR NOT CMAKE_NM OR NOT CMAKE_READELF)
    return()
  endif()
  set(text "")
  set(data "")
  set(zeros "")
  set(strings "")
  set(lib 0)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS "${file}")
      continue()
    endif()
    file(REAL_PATH "${file}" real)
    execute_process(COMMAND ${CMAKE_READELF} -d "${real}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE dynamicFailed
                    ERROR_QUIET)
    execute_process(COMMAND ${CMAKE_NM} -D --defined-only --format=posix "${real}" OUTPUT_VARIABLE exports
                    RESULT_VARIABLE exportsFailed ERROR_QUIET)
    string(REGEX MATCH "Library soname: \\[([^]]+)\\]" found "${dynamic}")
    set(soname "${CMAKE_MATCH_1}")
    if(dynamicFailed OR exportsFailed OR soname STREQUAL "")
      message(STATUS "${target}: ${file} is linked at start-up (its exports cannot be read)")
      continue()
    endif()
    # Functions only (strong "T", weak "W", or "i", chosen for the processor
    # when looked up), unversioned or at their default version ("@@", what a
    # new link binds and what the binder's lookup by name finds); the older
    # versions of a name and the reserved ones (_init, _fini, internal _X...)
    # are left to the dynamic loader.
    string(REGEX MATCHALL "(^|\n)[A-Za-z][A-Za-z0-9_]*(@@[A-Za-z0-9_.]+)? [TWi] " lines "${exports}")
    set(offsets "")
    set(names "")
    set(index 0)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^\n?([A-Za-z0-9_]+)(@@[A-Za-z0-9_.]+)? [TWi] $" "\\1" name "${line}")
      # %r11 passes no argument, so the entry point may use it.
      string(APPEND text
        "  .globl ${name}\n  .hidden ${name}\n  .type ${name},@function\n${name}:\n"
        "  movq .Lslots_${lib}+${index}*8(%rip), %r11\n  testq %r11, %r11\n  jz 1f\n  jmp *%r11\n"
        "1:\n  movl $${index}, %r11d\n  leaq .Llibrary_${lib}(%rip), %r10\n  jmp .Lenter\n"
        "  .size ${name},.-${name}\n")
      string(APPEND offsets "  .long .Lname_${lib}_${index}-.Lnames_${lib}\n")
      string(APPEND names ".Lname_${lib}_${index}: .asciz \"${name}\"\n")
      math(EXPR index "${index} + 1")
    endforeach()
    if(index EQUAL 0)
      continue()
    endif()
    string(APPEND data
      ".Llibrary_${lib}:\n  .quad 0, .Lsoname_${lib}, .Lnames_${lib}, .Loffsets_${lib}, .Lslots_${lib}\n")
    string(APPEND zeros ".Lslots_${lib}:\n  .zero ${index}*8\n")
    string(APPEND strings ".Lsoname_${lib}: .asciz \"${soname}\"\n.Lnames_${lib}:\n${names}"
      "  .balign 4\n.Loffsets_${lib}:\n${offsets}")
    math(EXPR lib "${lib} + 1")
  endforeach()
  if(lib EQUAL 0)
    return()
  endif()
  # The binder's way in, shared by every entry point: %r10 holds the library's record
  # and %r11 the function's number (registers no call passes arguments in);
  # the argument registers, %rax (the vector-register count of a variadic
  # call) included, are kept for the jump to the function found.
  set(enter [=[
  .p2align 4
.Lenter:
  pushq %rbp
  movq %rsp, %rbp
  subq $192, %rsp
  movq %rdi, 0(%rsp)
  movq %rsi, 8(%rsp)
  movq %rdx, 16(%rsp)
  movq %rcx, 24(%rsp)
  movq %r8, 32(%rsp)
  movq %r9, 40(%rsp)
  movq %rax, 48(%rsp)
  movdqa %xmm0, 64(%rsp)
  movdqa %xmm1, 80(%rsp)
  movdqa %xmm2, 96(%rsp)
  movdqa %xmm3, 112(%rsp)
  movdqa %xmm4, 128(%rsp)
  movdqa %xmm5, 144(%rsp)
  movdqa %xmm6, 160(%rsp)
  movdqa %xmm7, 176(%rsp)
  movq %r10, %rdi
  movl %r11d, %esi
  call OstrevanLazyBind@PLT
  movq %rax, %r11
  movq 0(%rsp), %rdi
  movq 8(%rsp), %rsi
  movq 16(%rsp), %rdx
  movq 24(%rsp), %rcx
  movq 32(%rsp), %r8
  movq 40(%rsp), %r9
  movq 48(%rsp), %rax
  movdqa 64(%rsp), %xmm0
  movdqa 80(%rsp), %xmm1
  movdqa 96(%rsp), %xmm2
  movdqa 112(%rsp), %xmm3
  movdqa 128(%rsp), %xmm4
  movdqa 144(%rsp), %xmm5
  movdqa 160(%rsp), %xmm6
  movdqa 176(%rsp), %xmm7
  leave
  jmp *%r11
]=])
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}LazyEntryPoints.cpp")
  set(content "// Generated by cmake/LazyLibraries.cmake: entry points of the libraries\n// ${target} loads at first use.\nasm(R\"ASM(\n  .pushsection .text\n${enter}${text}  .popsection\n  .pushsection .data\n  .balign 8\n${data}  .popsection\n  .pushsection .bss\n  .balign 8\n${zeros}  .popsection\n  .pushsection .rodata\n${strings}  .popsection\n)ASM\");\n")
  # Rewritten only when it changes, so that a new configure does not relink.
  file(WRITE "${source}.new" "${content}")
  configure_file("${source}.new" "${source}" COPYONLY)
  target_sources(${target} PRIVATE "${source}" "${CMAKE_SOURCE_DIR}/tools/lazy/LazyBinding.cpp")
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()
