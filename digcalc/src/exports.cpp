// The flat interface of the library that needs no dialog.
#include "algolist.h"
#include "resmodule.h"

#include <cstring>

using namespace digcalc;

namespace {

int CopyText(const char* text, char* buf, int size) {
  if (!buf || size <= 0) return 1;
  std::strncpy(buf, text ? text : "", static_cast<std::size_t>(size));
  return 1;
}

}  // namespace

extern "C" {

int _InitDigCalcModule(const char* dir, int own_res) {
  SetOwnResources(own_res != 0);
  tagAlgoList*& list = TheList();
  if (!list) list = new tagAlgoList;
  list->Path = AlgoFilePath(dir);
  LoadAlgos(*list);
  return 1;
}

void _CleanUpDigCalcModule(void) {
  tagAlgoList*& list = TheList();
  if (!list) return;
  FreeAlgos(*list);
  delete list;
  list = nullptr;
}

int _GetNumAlgo(void) { return TheList() ? TheList()->Count : 0; }

int _GetAlgoName(int index, char* buf, int size) {
  const tagAlgoStr* a = GetAlgo(index);
  return a ? CopyText(a->Name, buf, size) : 0;
}

int _GetAlgoDescription(int index, char* buf, int size) {
  const tagAlgoStr* a = GetAlgo(index);
  return a ? CopyText(a->Description, buf, size) : 0;
}

int _GetAlgoID(const char* name) {
  if (!name || !TheList()) return -1;
  int index = 0;
  for (const tagAlgoStr* a = TheList()->First; a; a = a->Next, ++index)
    if (a->Name && std::strcmp(a->Name, name) == 0) return index;
  return -1;
}

int _CalcCD(int index, const char* text, char* out) {
  const tagAlgoStr* a = GetAlgo(index);
  if (!a || !out) return 0;
  return CalcCheckDigit(*a, text, out);
}

int _DeleteUserAlgo(int index) { return RemoveAlgo(index); }

}  // extern "C"
