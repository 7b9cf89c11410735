# Third-party packages, all from Debian (see scripts/packages.txt).

find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS system filesystem regex)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(Cups REQUIRED)

# Every target that includes Boost.Interprocess links this, so that all of them agree on the
# generic emulation: the upgradable mutex is then 32 bytes and all-zero means unlocked.
add_library(boost_interprocess_generic INTERFACE)
target_compile_definitions(boost_interprocess_generic INTERFACE BOOST_INTERPROCESS_FORCE_GENERIC_EMULATION)
target_link_libraries(boost_interprocess_generic INTERFACE Boost::headers Threads::Threads rt)

# wxWidgets 3.2 (GTK 3): the windows of Feedwell and their tests.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS stc core base)
add_library(wx_gui INTERFACE)
target_include_directories(wx_gui SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(wx_gui INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(wx_gui INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(wx_gui INTERFACE ${wxWidgets_LIBRARIES})

# GTK 3 and GDK, under wxWidgets' GTK port: the window-system calls wx does not wrap.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
