# Third-party libraries as imported targets, found once for the whole tree.
find_package(libzip CONFIG REQUIRED)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET GLOBAL pugixml)
