// Test support: the memory of another running process, reached as a debugger reaches it, so a
// test can change a value of a running program from outside (a fault the program's own seams
// cannot stage). Needs the right to trace the process (root, or a child under a permissive
// ptrace scope).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The run-time address of a global variable or function `symbol` (its unmangled name) of the
// executable running as `pid`: its value in the file's symbol table, plus the load address of
// a position-independent executable. 0 when the file has no such symbol or is not mapped.
uint64_t process_symbol_address(int pid, const std::string& executable, const std::string& symbol);

// Copies `bytes` from or to the process through process_vm_readv/writev, or /proc/PID/mem where
// those are refused. False unless every byte moved.
bool read_process_memory(int pid, uint64_t address, void* out, size_t bytes);
bool write_process_memory(int pid, uint64_t address, const void* in, size_t bytes);
