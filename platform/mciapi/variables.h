// The script's variables, set through the interpreter's variable pool.
#pragma once

#include <string_view>

namespace mciapi {

enum class SetResult { Ok, BadName, Failed };

// Sets the variable `name` names as the script would write it: a simple
// symbol or a compound one whose tail's variables are substituted (Reply.i),
// in any case.
SetResult setVariable(std::string_view name, std::string_view value);

}  // namespace mciapi
