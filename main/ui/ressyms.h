// The table of resource symbols: {name, id} pairs ended by a pair with id 0.
#pragma once

struct ResourceSymbol {
  const char* name;
  int id;
};
extern const ResourceSymbol kResourceSymbols[];
