// The script's variables, set through the interpreter's variable pool.
#pragma once

#include <string_view>

namespace mciapi {

enum class SetResult { Ok, BadName, Failed };

// Sets the variable `name` names as the script would write it: a simple
// symbol or a compound one whose tail's variables are substituted (Reply.i),
// in any case.
SetResult setVariable(std::string_view name, std::string_view value);

// True for a name the pool takes whatever the interpreter's options: a
// symbol of letters, digits and . _ ! ? that starts with neither a digit nor
// a period. Other names may still be taken; only the pool can say.
bool alwaysTaken(std::string_view name);

}  // namespace mciapi
