# Encoders, property items, the colour engine, styled text and metafiles.
find_package(GIF REQUIRED)
target_sources(tavrine_gdiplus PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/property_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/encoders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/color_matrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/text_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/emf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/emf_player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/wmf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tiff_info.cpp
)
target_link_libraries(tavrine_gdiplus PRIVATE GIF::GIF PkgConfig::LIBTIFF)
