#pragma once

// An RGB colour of the report, components from 0 to 1. The fourth component
// exists for layout compatibility with the host's colour record; it is never read.
struct zqColor
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
};
