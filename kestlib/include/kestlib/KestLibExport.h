/* KestLib: export macro shared by the C and the C++ interface headers. */
#ifndef KESTLIB_EXPORT_H
#define KESTLIB_EXPORT_H

/* The library is built with hidden visibility; only what carries KESTLIB_API is exported.
   KESTLIB_BUILDING is defined while the library itself is compiled. */
#if defined(_WIN32)
#if defined(KESTLIB_BUILDING)
#define KESTLIB_API __declspec(dllexport)
#else
#define KESTLIB_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define KESTLIB_API __attribute__((visibility("default")))
#else
#define KESTLIB_API
#endif

#endif
