// Another process's memory for tests: ELF symbols, the load address from /proc/PID/maps, and
// the cross-process copies.
#include "platform/testing/process_memory.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// The symbol's value in the file, and whether the file is position-independent.
bool file_symbol(const std::string& executable, const std::string& symbol, uint64_t* value,
                 bool* relocated) {
  std::ifstream in(executable, std::ios::binary);
  // A file that cannot be opened gives an empty vector, which the size check below turns into a
  // plain false.
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < sizeof(Elf64_Ehdr)) return false;
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return false;
  *relocated = header.e_type == ET_DYN;
  if (header.e_shoff + uint64_t(header.e_shnum) * sizeof(Elf64_Shdr) > file.size()) return false;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& s : sections) {
    // SHT_SYMTAB is the full symbol table, which a stripped executable lacks, so the lookup fails
    // there. sh_link is the index of the section holding this table's names.
    if (s.sh_type != SHT_SYMTAB || s.sh_link >= sections.size()) continue;
    const Elf64_Shdr& names = sections[s.sh_link];
    if (s.sh_offset + s.sh_size > file.size() || names.sh_offset + names.sh_size > file.size())
      return false;
    for (uint64_t at = s.sh_offset; at + sizeof(Elf64_Sym) <= s.sh_offset + s.sh_size;
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      // Copied out rather than cast, because this offset in a char buffer need not be aligned for
      // an Elf64_Sym.
      std::memcpy(&sym, file.data() + at, sizeof sym);
      if (sym.st_name >= names.sh_size) continue;
      const char* name = file.data() + names.sh_offset + sym.st_name;
      const size_t room = names.sh_size - sym.st_name;
      // strnlen below `room` proves that the name ends inside its string table before the
      // comparison reads it. A zero value is passed over, as undefined symbols carry it and
      // callers take 0 as not found.
      if (strnlen(name, room) < room && symbol == name && sym.st_value != 0) {
        *value = sym.st_value;
        return true;
      }
    }
  }
  return false;
}

// The address the file's first byte is mapped at in the process; 0 when it is not mapped.
uint64_t load_address(int pid, const std::string& executable) {
  std::error_code error;
  // The maps file lists resolved paths, so a relative path or a symbolic link has to be resolved
  // before the names can match.
  const std::string path = std::filesystem::canonical(executable, error).string();
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, name;
    fields >> range >> permissions >> offset >> device >> inode >> name;
    if (name == path && std::stoull(offset, nullptr, 16) == 0)
      return std::stoull(range.substr(0, range.find('-')), nullptr, 16);
  }
  return 0;
}

bool proc_mem(int pid, uint64_t address, void* data, size_t bytes, bool write) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), write ? O_RDWR : O_RDONLY);
  if (fd < 0) return false;
  // In /proc/PID/mem the file offset is the address in the process.
  const ssize_t n = write ? pwrite(fd, data, bytes, off_t(address)) : pread(fd, data, bytes, off_t(address));
  close(fd);
  return n == ssize_t(bytes);
}

}  // namespace

uint64_t process_symbol_address(int pid, const std::string& executable, const std::string& symbol) {
  uint64_t value = 0;
  bool relocated = false;
  if (!file_symbol(executable, symbol, &value, &relocated)) return 0;
  // A fixed-position executable already stores run-time addresses. Otherwise the base is added: a
  // base of 0x555555554000 and a value of 0x4010 give 0x555555558010.
  if (!relocated) return value;
  const uint64_t base = load_address(pid, executable);
  return base ? base + value : 0;
}

bool read_process_memory(int pid, uint64_t address, void* out, size_t bytes) {
  iovec local = {out, bytes};
  iovec remote = {reinterpret_cast<void*>(address), bytes};
  if (process_vm_readv(pid, &local, 1, &remote, 1, 0) == ssize_t(bytes)) return true;
  // A partial copy also ends up here, and the whole range is then read again from its start.
  return proc_mem(pid, address, out, bytes, false);
}

bool write_process_memory(int pid, uint64_t address, const void* in, size_t bytes) {
  // iovec has no const form; the local side is only read during a write, so the cast changes
  // nothing in the caller's buffer.
  iovec local = {const_cast<void*>(in), bytes};
  iovec remote = {reinterpret_cast<void*>(address), bytes};
  if (process_vm_writev(pid, &local, 1, &remote, 1, 0) == ssize_t(bytes)) return true;
  return proc_mem(pid, address, const_cast<void*>(in), bytes, true);
}
