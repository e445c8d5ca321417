/* The grammar of the scripting language. tools/gen-tamsel-tables reads the
   automaton bison builds from it and writes tamseltables.cpp; the rules are
   numbered in the order written here, which Tamsel::ReduceRule follows.
   Conflicts are resolved by shifting. */
%token FOR 280 END 281 WHILE 282 IN 283 BREAK 284 CONTINUE 285 RETURN 286 FUNCTION 287
%token IDENT 288 LOCAL 289 IF 290 ELSE 291 ELSIF 292 ELSEIF 293 DELETE 294
%token ADD_ASSIGN 295 SUB_ASSIGN 296 MUL_ASSIGN 297 DIV_ASSIGN 298 AND_ASSIGN 299 OR_ASSIGN 300 XOR_ASSIGN 301
%token OROR 302 ANDAND 303 EQ 304 LE 305 GE 306 NE 307 SHL 308 SHR 309 POW 310 INCR 311 DECR 312
%token STRING 313 NUMBER 314 NEW 315
%start program
%%
program: statements ;
statements: statements statement | statement ;
statement: FOR '(' sequence ';' sequence ';' sequence ')' statements END
  | FOR '(' ';' sequence ';' sequence ')' statements END
  | FOR '(' sequence ';' ';' sequence ')' statements END
  | FOR '(' ';' ';' sequence ')' statements END
  | FOR '(' sequence ';' sequence ';' ')' statements END
  | FOR '(' ';' sequence ';' ')' statements END
  | WHILE '(' sequence ')' statements END
  | FOR '(' sequence ';' ';' ')' statements END
  | FOR '(' ';' ';' ')' statements END
  | FOR '(' reference IN sequence ')' statements END
  | BREAK
  | CONTINUE
  | RETURN
  | RETURN sequence
  | FUNCTION IDENT '(' names ')' statements END
  | FUNCTION IDENT '(' ')' statements END
  | LOCAL names ;
names: names ',' IDENT | IDENT ;
statement: IF '(' sequence ')' statements END
  | IF '(' sequence ')' statements ELSE statements END
  | IF '(' sequence ')' statements elsif_chain ELSE statements END
  | IF '(' sequence ')' statements elsif_chain END ;
elsif_chain: elsif_chain elsif_clause | elsif_clause ;
elsif_clause: ELSIF '(' sequence ')' statements
  | ELSEIF '(' sequence ')' statements ;
statement: assignment
  | or_expr
  | ';'
  | DELETE reference ;
sequence: sequence assignment | sequence or_expr | assignment | or_expr ;
assignment: reference '=' or_expr
  | reference ADD_ASSIGN or_expr
  | reference SUB_ASSIGN or_expr
  | reference MUL_ASSIGN or_expr
  | reference DIV_ASSIGN or_expr
  | reference AND_ASSIGN or_expr
  | reference OR_ASSIGN or_expr
  | reference XOR_ASSIGN or_expr ;
or_expr: or_expr OROR and_expr | and_expr ;
and_expr: and_expr ANDAND not_expr | not_expr ;
not_expr: '!' comparison | comparison ;
comparison: additive '<' additive
  | additive '>' additive
  | additive EQ additive
  | additive LE additive
  | additive GE additive
  | additive NE additive
  | additive ;
additive: additive '+' term | additive '-' term | additive '|' term | term ;
term: term '*' unary | term '/' unary | term '%' unary | term '&' unary | term '^' unary
  | term SHL unary | term SHR unary | unary ;
unary: '~' power | '-' power | '+' power | power ;
power: power POW primary | primary ;
primary: INCR reference
  | DECR reference
  | reference INCR
  | reference DECR
  | IDENT '(' arguments ')'
  | IDENT '(' ')'
  | STRING
  | NUMBER
  | NEW reference
  | reference ;
reference: IDENT
  | reference '[' sequence ']'
  | reference '.' IDENT
  | reference '.' '$' IDENT ;
primary: reference '.' IDENT '(' arguments ')'
  | reference '.' IDENT '(' ')'
  | '(' sequence ')'
  | '[' list_items ']'
  | '[' ']'
  | '#' primary
  | '$' primary
  | '(' or_expr '?' sequence ':' sequence ')' ;
arguments: arguments ',' sequence | sequence ;
list_items: list_items ',' STRING ':' sequence
  | list_items ',' sequence
  | STRING ':' sequence
  | sequence ;
