#pragma once
// The questions that the controllers ask the user are numbered across every controller of the
// program, so that an answer meant for one question never answers another's.

// A number no question had before; never 0, which stands for none.
int NextQuestionNumber();
