// Readers of our own for the formats big models come in: STL and PLY
// (triangles or a point cloud), binary and ASCII. They run in process, on
// every processor for large binary files and ASCII STL, and write the same stream the import library's
// child hands back (ImportStream.h), with what the library makes of such a
// file: the same positions, normals (the file's, else made per face as the
// library makes them), colours and order, so a model shows the same either
// way, without a child process, a copy of the scene and a pipe.
//
// A file with something these readers leave alone (another format, per-face
// colours in an STL, a PLY with faces other than triangles, texture
// coordinates, other elements or properties, big-endian data, numbers the
// library reads otherwise, a damaged file) is declined: the import library
// then reads it, and says what is wrong with a damaged one in its own words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// True when `name`'s extension names a format read here (.stl, .ply).
bool gOwnMeshFormat(const char* name);

// Reads the file's bytes as the format `name`'s extension names. True with
// the stream in `stream`; false, with `why` saying what made the reader
// decline, when the import library has to read it.
bool gReadOwnMesh(const char* name, const char* bytes, size_t size, std::vector<char>& stream, std::string& why);
