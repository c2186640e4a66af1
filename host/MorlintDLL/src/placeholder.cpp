// Scaffolding so the target has a source; replaced by the real one.
