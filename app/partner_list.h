// partner_list.h: the partner list of one kind on the screen, and its printout.
#pragma once

// Lists the partners of SpeciesNumber on the screen and offers the printout.
void ShowPartnerList();
// Sends the partner list of SpeciesNumber to the printer.
void PrintPartnerList();
