// The core's operation entries (constructors, methods, functions, clone and free), generated
// from the shared interface table. A null entry is one the loaded core does not offer.
#pragma once

#include "bindings/boundary.h"
#include "varnel/interface_table.h"

namespace varnel::app::bindings {

// Members: ctor_<object>_<name>, <object>_<name> for methods, fn_<name> for functions,
// clone_<object> and free_<object>, with <object> the lower-case object name (fficlient, ...).
struct OperationEntries {
#define VARNEL_APP_CTOR_(object_lc, Object, name, args, result, error) \
  VARNEL_CTYPE_##result (*ctor_##object_lc##_##name)(args CallStatus*);
#define VARNEL_APP_METHOD_(object_lc, Object, name, args, result, error) \
  VARNEL_CTYPE_##result (*object_lc##_##name)(Varnel##Object * object, args CallStatus*);
#define VARNEL_APP_FUNCTION_(name, args, result, error) \
  VARNEL_CTYPE_##result (*fn_##name)(args CallStatus*);
#define VARNEL_APP_LISTENER_(object_lc, Object, name, args, result, error)
  VARNEL_INTERFACE(VARNEL_APP_CTOR_, VARNEL_APP_METHOD_, VARNEL_APP_FUNCTION_, VARNEL_APP_LISTENER_,
                   VARNEL_C_PARAM)
#undef VARNEL_APP_CTOR_
#undef VARNEL_APP_METHOD_
#undef VARNEL_APP_FUNCTION_
#undef VARNEL_APP_LISTENER_

#define VARNEL_APP_OBJECT_(object_lc, Object)                         \
  Varnel##Object* (*clone_##object_lc)(Varnel##Object*, CallStatus*); \
  void (*free_##object_lc)(Varnel##Object*, CallStatus*);
  VARNEL_INTERFACE_OBJECTS(VARNEL_APP_OBJECT_)
#undef VARNEL_APP_OBJECT_
};

}  // namespace varnel::app::bindings
