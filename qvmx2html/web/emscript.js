// Feature-edge script (placeholder until the viewer page lands).
