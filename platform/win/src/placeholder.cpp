// Scaffolding so the target has a source; removed once the real sources land.
