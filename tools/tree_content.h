// The client's tree model, written by our own tool since no original model
// exists: a trunk and its crown, two levels of detail each, bark and leaves
// materials with one texture layer each (the leaves alpha-tested, their
// geometry partly in strips), and the two textures. Also a dense model for
// measuring the loader, and the small variants that seed its fuzzer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "include/structure/model_writer.h"

namespace TreeContent {

ModelWriter::SModel tree();

// A square grid of about `triangles` triangles in one object and material.
ModelWriter::SModel denseModel(unsigned int triangles);

// Small models that each reach other parts of the reader: the fuzzer's seeds.
std::vector<std::pair<std::string, ModelWriter::SModel>> seedModels();
// A model file whose object lists overlap `depth` levels deep (a load that
// enters each would read the innermost 2^depth times over), the innermost
// holding the given chunks.
std::string overlappingObjectLists(unsigned int depth, std::string const& innermost);
// Seeds no model description can hold, as file bytes: object lists that
// overlap 12 levels deep, empty and holding a construct of 4 KiB.
std::vector<std::pair<std::string, std::string>> seedFiles();

// Models of about `size` bytes on which a loader that copies or searches per
// chunk costs far more than their size: the loader's cost shapes. Each holds
// one object, "shape".
// An animator block whose "ANIM" entries (half the bytes) all take the one
// list of empty traces after them (the other half).
ModelWriter::SModel sharedTraceList(std::size_t size);
// One object holding nothing but empty chunks of that id ("CNST", "WHEL").
ModelWriter::SModel emptyChunks(char const* id, std::size_t size);
// One object whose "OBJ " chunks all come before their (empty) child lists.
ModelWriter::SModel childListsAfterNames(std::size_t size);
// A textures block of nothing but "ID  " chunks: textures without faces.
ModelWriter::SModel texturesWithoutFaces(std::size_t size);

// Models of about `size` bytes whose links resolve n references among n
// records, the last record named first: a load that searches per reference
// compares names n² / 2 times.
// Objects, and an animator whose object traces name them.
ModelWriter::SModel tracedObjects(std::size_t size);
// Objects, and a material whose render objects name them.
ModelWriter::SModel renderedObjects(std::size_t size);
// One object's wheels, and an animator whose wheel traces name them.
ModelWriter::SModel tracedWheels(std::size_t size);
// One object's accelerators, and an animator whose accelerator traces name them.
ModelWriter::SModel tracedAccelerators(std::size_t size);
// Textures, and a material whose layers name them.
ModelWriter::SModel layeredTextures(std::size_t size);
// One object's wheels, each linking the next two, named so that all share
// one bucket of a table of their number that hashes a name as itself.
ModelWriter::SModel collidingWheels(std::size_t size);

// Families of well-formed files, `k` parts each, that a load reads whole
// only when it reads each chunk header once.
// k animators, each with an empty trace list.
ModelWriter::SModel animatorsOfEmptyLists(unsigned int k);
// k animators of one trace each, naming the one object "body".
ModelWriter::SModel animatorsOfOneTrace(unsigned int k);
// The object "body" with the wheel "hub" and k constructs of it, each with
// an animator entry "c<i>" of one trace.
ModelWriter::SModel constructsWithAnimators(unsigned int k);
// The object "body" with k wheels "w<i>", each with its animator entries
// "f<i>" (empty) and "s<i>" (one trace), then k children "k<i>".
ModelWriter::SModel wheelsWithAnimators(unsigned int k);
// k objects "o<i>" of one child "k<i>" each.
ModelWriter::SModel objectsOfOneChild(unsigned int k);
// k materials of one layer "t<i>" and one render object of "body", and the
// k textures "t<i>".
ModelWriter::SModel materialsWithTextures(unsigned int k);
// A material block of k lists of one chunk no reader knows, then the
// animator "last".
ModelWriter::SModel unknownListsThenAnimator(unsigned int k);

// Loads the file back and compares it with the model it was written from:
// objects, levels, materials, render objects, textures, box and radius.
// The faults found; none when the file is right.
std::vector<std::string> verify(ModelWriter::SModel const& model, char const* path);

}  // namespace TreeContent
