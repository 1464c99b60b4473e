/* The yardstick for a scripted run: the smallest C program a user would write to do the same
 * job. It asks the same five questions on standard output, reads the replies from standard
 * input, and writes the same KELVN.CFG and KELVN.BAT. */
#include <stdio.h>
#include <string.h>

static void ask(const char* prompt, char* reply, int size) {
  fputs(prompt, stdout);
  if (!fgets(reply, size, stdin)) reply[0] = 0;
  reply[strcspn(reply, "\r\n")] = 0;
  printf("%s\r\n", reply);
}

int main(void) {
  char bbs[256], sysop[256], dir[256], choice[256], path[256];
  fputs("Kelvane Easy Configuration v1.00\r\n\r\n- KELVN.CFG Options -\r\n\r\n", stdout);
  ask("Enter the BBS name     : ", bbs, sizeof bbs);
  ask("Enter the SysOp's name : ", sysop, sizeof sysop);
  FILE* cfg = fopen("KELVN.CFG", "wb");
  if (!cfg) return 1;
  fprintf(cfg, "%s\r\n%s\r\n", bbs, sysop);
  fclose(cfg);
  fputs("\r\n- Batch File Options -\r\n\r\n", stdout);
  ask("Directory of the Kelvane program : ", dir, sizeof dir);
  fputs("\r\nUse [1] DOOR.SYS  ... or ... [2] DORINFO1.DEF\r\n", stdout);
  ask("Your choice: ", choice, sizeof choice);
  const char* drop = choice[0] == '2' ? "DORINFO1.DEF" : "DOOR.SYS";
  printf("Enter the complete path of %s : ", drop);
  if (!fgets(path, sizeof path, stdin)) path[0] = 0;
  path[strcspn(path, "\r\n")] = 0;
  printf("%s\r\n", path);
  FILE* bat = fopen("KELVN.BAT", "wb");
  if (!bat) return 1;
  fprintf(bat, "@ECHO OFF\r\nCD %s\r\nCOPY %s%s %s\r\nKELVN.EXE %s\r\nEXIT\r\n", dir, path, drop,
          dir, drop);
  fclose(bat);
  fputs("KELVN.BAT written to current directory.\r\n", stdout);
  return 0;
}
