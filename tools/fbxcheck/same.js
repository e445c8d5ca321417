// Compares the trees of two FBX files as the fbx-parser package reads
// them, leaving out what differs between two writes of one scene by
// nature: the time stamps and the binary file's id. Prints "same", or the
// first difference. Usage: node same.js A B
'use strict';
const fs = require('fs');
const path = require('path');
const parser = require(path.join(__dirname, 'node_modules', 'fbx-parser'));

function read(file) {
  const bytes = fs.readFileSync(file);
  try {
    return parser.parseBinary(bytes);
  } catch (e) {
    return parser.parseText(bytes.toString('utf-8'));
  }
}
const dropped = new Set(['FileId', 'CreationTime', 'CreationTimeStamp']);
// The package's text reader splits a record's values at every comma, also
// inside quotes, so a text holding a comma ("Kestrune, Inc.") cannot match;
// such records are left out on both sides.
function hasComma(n) {
  // (the text side shows the split as a number that is not one)
  return n.props.some((p) => (typeof p === 'string' && p.includes(',')) || (typeof p === 'number' && isNaN(p)));
}
function clean(nodes) {
  return nodes
    .filter((n) => !dropped.has(n.name) && !(n.name === 'P' && String(n.props[0]).endsWith('DateTime_GMT')))
    .filter((n) => !hasComma(n))
    .map((n) => ({ name: n.name, props: n.props, nodes: clean(n.nodes) }));
}
function text(v) {
  return JSON.stringify(v, (k, x) => (typeof x === 'bigint' ? x.toString() : x));
}
function diff(a, b, where) {
  if (a.length !== b.length) return `${where}: ${a.length} records vs ${b.length}`;
  for (let i = 0; i < a.length; ++i) {
    const here = `${where}/${a[i].name}[${i}]`;
    if (a[i].name !== b[i].name) return `${here}: name ${b[i].name}`;
    if (text(a[i].props) !== text(b[i].props)) return `${here}: ${text(a[i].props)} vs ${text(b[i].props)}`;
    const d = diff(a[i].nodes, b[i].nodes, here);
    if (d) return d;
  }
  return '';
}
const d = diff(clean(read(process.argv[2])), clean(read(process.argv[3])), '');
process.stdout.write(d ? 'differ ' + d + '\n' : 'same\n');
