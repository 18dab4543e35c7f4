// The system thread's labels. Quick save and quick load are the game's own: one quick-save file,
// written and read on the game thread (the partner of this one), then back to the game.
@@QUICKSAVE
\srct,1
\scp,dat\s,"QuickSaveData0.svd"
\srct,0
\thrd,0,""

@@QUICKLOAD
\srct,1
\scp,dat\g,"QuickSaveData0.svd"
\if,ResultInt[0]==1\then\scp,dat\l,"QuickSaveData0.svd"\fi
\srct,0
\thrd,0,""
