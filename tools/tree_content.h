// The client's tree model, written by our own tool since no original model
// exists: a trunk and its crown, two levels of detail each, bark and leaves
// materials with one texture layer each (the leaves alpha-tested, their
// geometry partly in strips), and the two textures. Also a dense model for
// measuring the loader, and the small variants that seed its fuzzer.
#pragma once

#include <string>
#include <vector>

#include "include/structure/model_writer.h"

namespace TreeContent {

ModelWriter::SModel tree();

// A square grid of about `triangles` triangles in one object and material.
ModelWriter::SModel denseModel(unsigned int triangles);

// Small models that each reach other parts of the reader: the fuzzer's seeds.
std::vector<std::pair<std::string, ModelWriter::SModel>> seedModels();

// Loads the file back and compares it with the model it was written from:
// objects, levels, materials, render objects, textures, box and radius.
// The faults found; none when the file is right.
std::vector<std::string> verify(ModelWriter::SModel const& model, char const* path);

}  // namespace TreeContent
