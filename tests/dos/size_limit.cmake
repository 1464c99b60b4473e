# Fails when the DOS executable EXE is larger than LIMIT bytes. The program must fit the memory
# of the smallest machines it is set up on, and its size is the first sign of code that has
# crept in unused: a change that grows it past the limit is looked at, not let through.
file(SIZE ${EXE} bytes)
if(bytes GREATER LIMIT)
  message(FATAL_ERROR "${EXE} is ${bytes} bytes, over its limit of ${LIMIT}")
endif()
message(STATUS "${EXE}: ${bytes} bytes of at most ${LIMIT}")
