// Temporary: the typed registration form on top of the untyped table, until
// the typed creation table is merged.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/ObjectFactory.h"

namespace vlshim {
template <class A>
A Arg(const TObjectArgs& Args, size_t i) {
  if constexpr (std::is_pointer_v<A>) return Args.Target;
  else if constexpr (std::is_same_v<A, bool>) return Args.Bool(i);
  else if constexpr (std::is_floating_point_v<A>) return A(Args.Float(i));
  else return A(Args.Int(i));
}
template <class T, class... A, size_t... I>
TOBJ* Make(TOBJList& W, const TObjectArgs& Args, std::index_sequence<I...>) {
  return new T(&W, Arg<A>(Args, I)...);
}
}  // namespace vlshim

template <class T, class... A>
bool RegisterObjectClass(std::string_view Name) {
  return RegisterObjectClass(Name, [](TOBJList& W, const TObjectArgs& Args) -> TOBJ* {
    return vlshim::Make<T, A...>(W, Args, std::index_sequence_for<A...>{});
  });
}
