# find_package(mmpm2 [COMPONENTS mdm mmio]): the imported targets mmpm2::mdm
# (libmdm.so.1, <mediactl/mdm.h>) and mmpm2::mmio (libmmio.so.1, <mmio/mmio.h>).
include("${CMAKE_CURRENT_LIST_DIR}/mmpm2Targets.cmake")

foreach(mmpm2_component IN LISTS mmpm2_FIND_COMPONENTS)
  if(TARGET mmpm2::${mmpm2_component})
    set(mmpm2_${mmpm2_component}_FOUND TRUE)
  else()
    set(mmpm2_${mmpm2_component}_FOUND FALSE)
    if(mmpm2_FIND_REQUIRED_${mmpm2_component})
      set(mmpm2_FOUND FALSE)
      set(mmpm2_NOT_FOUND_MESSAGE "mmpm2 has no component ${mmpm2_component} (it has mdm and mmio)")
    endif()
  endif()
endforeach()
unset(mmpm2_component)
