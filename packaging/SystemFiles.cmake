# Part of `cmake --install`: installs the udev rule and the file that loads
# i2c-dev at boot into the folders the system reads for this install's prefix
# (CMAKE_INSTALL_PREFIX here is the one the install was given). DESTDIR and the
# install manifest apply as to every other file.
#
# udev reads /usr/lib/udev/rules.d (the distribution's) and /etc/udev/rules.d,
# never /usr/local; systemd-modules-load reads /usr/lib, /usr/local/lib and
# /etc/modules-load.d, never a folder under another prefix such as /opt/dovra.
cmake_path(SET prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")

set(udev_dir "${dovra_udev_rules_dir}")
if(NOT udev_dir)
  if(prefix STREQUAL "/usr")
    set(udev_dir /usr/lib/udev/rules.d)
  else()
    set(udev_dir /etc/udev/rules.d)
  endif()
endif()
set(modules_load_dir "${dovra_modules_load_dir}")
if(NOT modules_load_dir)
  if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
    set(modules_load_dir "${prefix}/lib/modules-load.d")
  else()
    set(modules_load_dir /etc/modules-load.d)
  endif()
endif()

set(permissions FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${dovra_packaging_dir}/60-dovra-i2c.rules" DESTINATION "${udev_dir}" ${permissions})
file(INSTALL "${dovra_packaging_dir}/modules-load-dovra.conf" DESTINATION "${modules_load_dir}"
  RENAME dovra.conf ${permissions})
