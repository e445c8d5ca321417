// Prints the record trees of FBX files as read by the fbx-parser package,
// one JSON object {path: tree}; 64-bit integers beyond doubles as strings.
// Usage: node tree.js FILE...
'use strict';
const fs = require('fs');
const path = require('path');
const parser = require(path.join(__dirname, 'node_modules', 'fbx-parser'));

const out = {};
for (const file of process.argv.slice(2)) {
  const bytes = fs.readFileSync(file);
  let tree;
  try {
    tree = parser.parseBinary(bytes);
  } catch (e) {
    tree = parser.parseText(bytes.toString('utf-8'));
  }
  out[file] = tree;
}
process.stdout.write(JSON.stringify(out, (k, v) => (typeof v === 'bigint' ? v.toString() : v)));
