#pragma once

#include <string>

#include "import/import_error.h"
#include "import/progress.h"
#include "import/road_source.h"

// The kinds of input the importer reads.
enum class InputFormat { OsmXml, OsmXmlBz2, OsmXmlGz, OsmPbf, GeoJson };

// The format of `path`, from its name (.osm, .osm.bz2, .osm.gz, .osm.pbf/.pbf, .geojson/.json)
// or, for any other name, from its first bytes. Throws ImportError when the file cannot be
// opened.
InputFormat DetectFormat(const std::string& path);

// Reads the drivable ways of an OpenStreetMap XML or PBF file through libosmium. Throws
// ImportError when the file is not OpenStreetMap data or breaks off.
RoadSource ReadOsm(const std::string& path, InputFormat format, Progress& progress);

// Reads the drivable ways of a GeoJSON FeatureCollection whose LineString (or
// MultiLineString) features carry the ways' tags in their properties (or in properties.tags).
// Ways meet where they share a coordinate exactly. Throws ImportError when the file is not
// such a collection.
RoadSource ReadGeoJson(const std::string& path, Progress& progress);
