// The readable text form of particle systems, which the nqfx tool compiles
// into particle files and writes back. One keyword a line, named after the
// system's parameters; blocks in braces for emitters, forces and children.
//
//   // a comment
//   System
//   {
//       Texture fx/spark.png
//       Count 64
//       Life 1.5
//       KeyCount 2
//       Key0 RGBA(255,200,80,255)
//       Key1 RGBA(255,60,0,0)
//       BlendSrc SrcAlpha
//       BlendDst One
//       Emitter Sphere
//       {
//           Radius 0.2
//       }
//       Force Acc
//       {
//           Acc 0 -4 0
//       }
//       System
//       {
//           ...a child...
//       }
//   }
//
// Parameters left out keep the values of a new system; writing leaves out
// exactly those, in table order. Floats are written in the shortest form
// that reads back to the same bits. "Points" emitters take "Point x y z"
// lines, "Mesh" emitters "Vertex x y z" and "Triangle a b c" lines.
// Reading stops at the first error with one log line naming the line.
#pragma once

#include <string>

#include "engine/particle/Particle.h"

// Children nest at most nqParticle::MAX_DEPTH deep; a Mesh emitter holds at
// most nqEmitter::MAX_POINTS vertices and triangles.
// The system described by `size` bytes of text; null on an error.
nqParticle* ParseParticleText(const char* text, int size, const char* name);
// The text of a system (and its children), "\n" line ends, tab indents.
std::string WriteParticleText(nqParticle* system);
