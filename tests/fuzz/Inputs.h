#pragma once

#include <QString>

namespace dovra::fuzz {

// Writes the seed inputs of every target, made by the app's own encoders and
// writers, into <dir>/<target>/ (the committed corpus comes from here).
bool writeSeeds(const QString& dir);
// Writes the large inputs that once broke a decoder (nesting tens of
// thousands deep, objects of 100,000 keys) into <dir>/<target>/; made at test
// time so that the tree keeps no large files.
bool writeReproducers(const QString& dir);

}  // namespace dovra::fuzz
