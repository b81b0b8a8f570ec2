// node_environment.js: under node, the tool reads the process's environment, as the
// terminal tool does (NESTMATE_PRINTER); emscripten's own starts empty.
Module['preRun'] = [function () { Object.assign(ENV, process.env); }];
