#pragma once

#include <QString>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "form/form_model.h"
#include "map/geometry.h"

// --map-image: the map of `geometry` (the lines of the network `form` loaded) drawn into the
// file `options.map_image`, options.image_width × options.image_height pixels, as PNG, SVG or
// PDF by its suffix. Fitted to the route `form` last showed, with its start and end marked,
// when there is one, else to the whole network; the picks on the map and a scale bar drawn
// too. The file is replaced whole or not at all, never the database. Why not, when it
// cannot. Needs a QGuiApplication (for the names' font).
std::optional<std::string> DrawMapImage(const Options& options, const NetworkGeometry& geometry,
                                    const FormModel& form);
