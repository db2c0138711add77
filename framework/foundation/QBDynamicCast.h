#pragma once

#include <typeinfo>

namespace QB {

// dynamic_cast<To*>, with the expected case answered first: an object whose class is
// exactly `expected` is cast statically, without the search of its bases that a
// dynamic_cast makes (name comparisons, some hundreds of instructions) on hot paths
// that ask once per object. `expected` must be To or a class derived from it: the
// class of To itself, or the class of an object already known to be a To.
template <class To, class From>
To* dynamicCastExpecting(From* object, const std::type_info& expected = typeid(To))
{
    if (object && typeid(*object) == expected)
        return static_cast<To*>(object);
    return dynamic_cast<To*>(object);
}

} // namespace QB
