# The map's view, without a window: the viewport, where names fit, which lines a view shows
# and which piece is under a point, and the diagram (Graphviz) of a network without
# coordinates. Plain C++.
add_library(roadroute_map_view STATIC
  ${CMAKE_CURRENT_LIST_DIR}/viewport.h
  ${CMAKE_CURRENT_LIST_DIR}/viewport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/labels.h
  ${CMAKE_CURRENT_LIST_DIR}/labels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/diagram.h
  ${CMAKE_CURRENT_LIST_DIR}/diagram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/map_scene.h
  ${CMAKE_CURRENT_LIST_DIR}/map_scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scale_bar.h
  ${CMAKE_CURRENT_LIST_DIR}/scale_bar.cpp
)
target_link_libraries(roadroute_map_view PUBLIC roadroute_map PRIVATE PkgConfig::GRAPHVIZ_GVC
                      Boost::headers)
