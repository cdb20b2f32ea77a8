#pragma once

#include <utility>

// Changes some of the hooks an object has installed and installs them all again, for a test in
// which one of them must answer otherwise from then on.
template<typename Owner, typename Change>
void changeHooks(Owner& owner, Change change)
{
    auto hooks = owner.hooks();
    change(hooks);
    owner.install(std::move(hooks));
}
