// partner_list.cpp: placeholder until the partner list lands.
#include "app/partner_list.h"

void ShowPartnerList() {}
void PrintPartnerList() {}
