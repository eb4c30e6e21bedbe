// The viewer's software-pipeline input for an orbit camera at 45 degrees of
// pitch and yaw round a model's centre, with the 800 x 600 window and its
// clip rectangle; the benchmarks of the pipeline start from it.
#pragma once

#include "app/model/Model.h"
#include "app/pipeline/Pipeline.h"
#include "engine/core/Camera.h"

inline gPipelineInput OrbitInput(const gMesh* m, float distance, bool cull, bool clip)
{
    nqCamera cam;
    cam.SetOrtho(799, 599, 0, 1);
    cam.SetPerspective(45, 800.0f / 600.0f, 1, 5000);
    cam.m_pitch = cam.m_yaw = 45;
    cam.m_distance = distance;
    cam.m_target = (m->m_min + m->m_max) * 0.5f;
    cam.UpdateOrbit();
    gPipelineInput in;
    in.wvp = Multiply(cam.m_view, cam.m_projection);
    in.world.SetIdentity();
    in.eye = cam.m_eye;
    in.target = cam.m_target;
    in.width = 800;
    in.height = 600;
    in.clip = {100, 100, 700, 500};
    in.cull = cull;
    in.clipLines = clip;
    return in;
}
