#include "variables.h"

#include "rexx.h"

namespace mciapi {

SetResult setVariable(std::string_view name, std::string_view value) {
  // The pool reads the strings and never writes them.
  SHVBLOCK block{};
  block.shvnext = nullptr;
  MAKERXSTRING(block.shvname, const_cast<char*>(name.data()), name.size());
  MAKERXSTRING(block.shvvalue, const_cast<char*>(value.data()), value.size());
  block.shvnamelen = name.size();
  block.shvvaluelen = value.size();
  block.shvcode = RXSHV_SYSET;
  const ULONG rc = RexxVariablePool(&block);
  if ((block.shvret & RXSHV_BADN) != 0) return SetResult::BadName;
  // NEWV only says the variable was not set before.
  if ((rc & ~ULONG{RXSHV_NEWV}) != 0) return SetResult::Failed;
  return SetResult::Ok;
}

bool alwaysTaken(std::string_view name) {
  const auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '!' || c == '?';
  };
  if (name.empty() || !letter(name.front())) return false;
  for (char c : name)
    if (!letter(c) && c != '.' && (c < '0' || c > '9')) return false;
  return true;
}

}  // namespace mciapi
